/*
 * Derives the cache path of a CSV file from its name.
 */
#include "cardgame/CsvLocation.h"

#include "core/PathUtils.h"

namespace quillfern::persistence {

std::string CsvLocation::CachePath() const { return util::PathUtils::PathForFileInCache(filename); }

}  // namespace quillfern::persistence
