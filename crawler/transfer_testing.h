// The one setting of the transfers that tests change: a stall is given up on sooner.
#pragma once

/// Seconds under the minimum rate after which a transfer is given up (60 unless set).
void SetStallSecondsForTesting(long seconds);
