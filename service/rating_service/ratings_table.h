#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// The ratings the local service knows, read from a CSV file of "code,rating" lines, and the
// answer it gives for a request body of "waypoints=" and colon-separated codes.
class TRatingsTable {
public:
    // Blank lines, lines starting with "#" and a "code,rating" heading are skipped. False, with
    // `error` set, when the file cannot be read or a line has no comma.
    bool Load(const QString& path, QString& error);

    // One line of ":CODE=RATING" entries for the known codes of the body, in the body's order,
    // each code once. A body that does not start with "waypoints=" gets an empty line.
    QByteArray Answer(const QByteArray& body) const;

    qsizetype size() const { return ratings_.size(); }

private:
    QHash<QByteArray, QByteArray> ratings_;
};
