#pragma once

#include <string>
#include <vector>

// Reads a GGZ the way a device does and says what is wrong with it, for the tests to assert
// after each rewrite: the zip opens and every member inflates, the index reads, every <file>
// names a data member whose CRC-32 its <crc> states, and every entry's span starts with "<wpt"
// and names the entry's code. Empty when all holds.
std::string GgzProblem(const std::string& archive);

// The members of a zip in order, their names and inflated bytes; empty when it does not open.
struct TUnzippedMember {
    std::string name;
    std::string bytes;
};
std::vector<TUnzippedMember> Unzipped(const std::string& archive);
