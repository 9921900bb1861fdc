/*
 * Keeps ratings in a hash of raw bytes that Load fills from a text file and Answer searches;
 * before a Load, each answer is empty.
 */
#include "ratings_table.h"

#include <QFile>
#include <QSet>

bool TRatingsTable::Load(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        // Counted before the skips, so an error names the line as an editor numbers it.
        ++lineNumber;
        if (line.isEmpty() || line.startsWith('#') || line == "code,rating")
            continue;
        const qsizetype comma = line.indexOf(',');
        // Zero is refused too: a line such as ",4" has no code. Entries read before the bad line
        // stay in the table.
        if (comma <= 0) {
            error = QStringLiteral("%1:%2: expected code,rating").arg(path).arg(lineNumber);
            return false;
        }
        // A repeated code keeps its last rating. Only the first comma splits: "A,4,5" stores "4,5"
        // under "A".
        ratings_.insert(line.left(comma).trimmed(), line.mid(comma + 1).trimmed());
    }
    return true;
}

QByteArray TRatingsTable::Answer(const QByteArray& body) const
{
    static const QByteArray prefix = "waypoints=";
    QByteArray line;
    if (!body.startsWith(prefix))
        return line;
    QSet<QByteArray> answered;
    for (const QByteArray& code : body.mid(prefix.size()).split(':')) {
        const auto found = ratings_.constFind(code);
        // Codes must match byte for byte, as the body's are not trimmed.
        if (found == ratings_.constEnd() || answered.contains(code))
            continue;
        answered.insert(code);
        line += ':' + code + '=' + found.value();
    }
    return line;
}
