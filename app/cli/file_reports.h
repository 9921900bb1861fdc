#pragma once

#include <string>
#include <vector>

#include "app/common/display_language.h"
#include "core/rated/several_files.h"

// What tavorine-cli's last lines say of each file of a run over several, and the exit status
// that follows from them. The words are the table's (app/common/message_text.h).

// "/media/GARMIN/Garmin/GPX/pq.gpx: rewritten", "...: failed: Unable to open GPX file: ...",
// in `language`.
std::string ReportLine(const TFileReport& report, TDisplayLanguage language = TDisplayLanguage::English);

// 0 when every file is fine and no warning was given; 2 when a file was written but another
// file or a batch failed (running it again would rate the written files twice); 1 when nothing
// was written and something failed or warned.
int ExitStatusOfFiles(const std::vector<TFileReport>& reports, bool warned);
