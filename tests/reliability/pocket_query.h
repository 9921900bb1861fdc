#pragma once

#include <cstddef>
#include <string>

// The code of cache number `index`, as the rating service knows it: "GC" and letters/digits.
std::string CacheCode(int index);

// A pocket query as the geocaching site exports one, written by us: `caches` waypoints, each
// with its groundspeak extension, a long description, a few logs and a child waypoint, some
// texts in CDATA sections, carriage-return line-feed line ends. Each cache takes about
// `bytesPerCache` bytes, so a file of any size can be had.
std::string PocketQuery(int caches, std::size_t bytesPerCache = 2000);
