#include "games/verdict.h"

#include "ui/palette.h"

namespace qcm::games {

Verdict verdict_for(double percentage) {
    if (percentage >= 100.0) {
        return {"🏆 PARFAIT\u00a0!", palette::success};
    }
    if (percentage >= 75.0) {
        return {"🌟 TRÈS BIEN\u00a0!", palette::info};
    }
    if (percentage >= 50.0) {
        return {"👍 PAS MAL\u00a0!", palette::warning};
    }
    return {"💪 CONTINUEZ\u00a0!", palette::danger};
}

}  // namespace qcm::games
