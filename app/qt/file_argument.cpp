/*
 * Turns the raw arguments into one absolute path in the platform's separators.
 */
#include "app/qt/file_argument.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <string>
#include <vector>

#include "app/common/window_command_line.h"

QString FileArgument(int argc, const char* const* argv)
{
    // Skips the program's name; with argc 0 the range is empty rather than reversed.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const TWindowCommandLine line = ParseWindowCommandLine(arguments);
    if (!line.file)
        return {};
    return QDir::toNativeSeparators(
        QFileInfo(QFile::decodeName(QByteArray::fromStdString(*line.file))).absoluteFilePath());
}
