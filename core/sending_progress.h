#pragma once

// How far the sending of one run has come, for a front end that shows it beside the status
// text. It is told before the first batch goes out and after each batch's request is over, and
// once more with no batches when the sending is over, however it ended (cancelled included).
struct TSendingProgress {
    // Batches whose request is over, failed ones included.
    int sent = 0;
    int batches = 0;
    // Waypoints that carry a rating so far.
    int rated = 0;
    // Batches whose request failed so far.
    int failed = 0;

    // Whether a sending is under way; false for the last word, when it is over.
    bool Sending() const { return batches > 0; }
};
