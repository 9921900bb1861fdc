#pragma once

#include <cstddef>
#include <string>
#include <vector>

// GPX files for the tests, written by us in the shape the geocaching site exports: UTF-8,
// carriage-return line-feed line ends, each cache a waypoint with its groundspeak extension.

// The code of cache number `index`, as the rating service knows it: "GC" and letters/digits.
std::string CacheCode(int index);

// A pocket query of `caches` caches (codes CacheCode(0), CacheCode(1)...), each with a long
// description, a log and a child waypoint, some texts in CDATA sections. Each cache takes
// about `bytesPerCache` bytes, so a file of any size can be had.
std::string PocketQuery(int caches, std::size_t bytesPerCache = 2000);

// A small pocket query: one cache per code, in this order, with the description
// "Cache CODE by tester, Traditional Cache (1.5/2)" and the cache name "Cache CODE".
std::string PocketQueryWith(const std::vector<std::string>& codes);
