/*
 * Answers both icon metrics with one constant, so icons are laid out square.
 */
#include "platform/windows/SystemMetrics.h"

namespace {

constexpr int kStandardIconSize = 32;

}  // namespace

int GetSystemMetrics(int nIndex) {
    switch (nIndex) {
        case SM_CXICON:
        case SM_CYICON:
            return kStandardIconSize;
        default:
            return 0;
    }
}
