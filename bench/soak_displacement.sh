#!/usr/bin/env bash
# The displacement in the window races a connection's bytes against the next connection request
# (which the event loop happens to deliver first decides which handler runs first). This runs the
# tests of it again and again: the window with a client that reconnects for every record (20
# records a run), and the listening socket's reads of what the displaced connection had received.
#   bench/soak_displacement.sh [RUNS]     RUNS defaults to 300; build the default preset first
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-300}
tests=build/default/tests
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL= LC_MESSAGES= LANGUAGE=
soak() {
    local program=$1 filter=$2 failed
    failed=$("$tests/$program" --gtest_filter="$filter" --gtest_repeat="$runs" --gtest_brief=1 \
        2>&1 | grep -cE '^\[  FAILED  \] .* \([0-9]+ ms\)$' || true)
    echo "$program $filter: $runs runs, $failed failed"
    [ "$failed" -eq 0 ]
}
status=0
soak TarnwickDlg_test 'TarnwickDlgTest.AClientReconnectingForEveryRecordHasEachShownBeforeTheNextBox' || status=1
soak ServerSocket_test 'ServerSocketTest.WhatTheSlotHadReceivedBeforeARequest*:ServerSocketTest.TheWaitingReads*:ServerSocketTest.SecondClientTakesTheSlot*' || status=1
exit $status
