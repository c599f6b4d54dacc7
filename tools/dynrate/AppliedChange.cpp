#include "dynrate/AppliedChange.h"

RateInForce RateAt(const std::vector<AppliedChange>& applied, REFERENCE_TIME input) {
    RateInForce inForce;
    for (size_t i = 0; i < applied.size(); ++i) {
        if (i > 0 && applied[i].input > input) {
            break;
        }
        inForce = {applied[i].entry.rate, static_cast<unsigned>(i)};
    }
    return inForce;
}
