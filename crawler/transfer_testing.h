// The limits of the transfers that tests shorten, so that a stall, the overall limit and the
// waits between retries take moments instead of minutes. A test that builds a queue itself hands
// it its limits; this sets the limits of the queues that the crawls build for a run. The values
// a run uses are TTransferLimits(), from the constants of crawler/transfer_queue.h.
#pragma once

#include "crawler/transfer_queue.h"

/// The queues built from now on with RunTransferLimits() keep to `limits`.
void SetRunTransferLimitsForTesting(const TTransferLimits& limits);
