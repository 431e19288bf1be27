// The settings of the transfers that tests shorten, so that a stall, the overall limit and the
// waits between retries take moments instead of minutes. The values a run uses are the constants
// of crawler/transfer_queue.h and crawler/retry_policy.h.
#pragma once

/// Seconds under the minimum rate after which a transfer is given up (kStallSeconds unless set).
void SetStallSecondsForTesting(long seconds);
/// Seconds after which any transfer is given up (kTransferLimitSeconds unless set).
void SetTransferLimitSecondsForTesting(long seconds);
/// Every wait before a retry is this many times as long as it says (1 unless set); the log still
/// says the wait a run would make.
void SetRetryWaitScaleForTesting(double scale);
