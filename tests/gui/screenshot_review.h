#pragma once

#include <QString>

// Renders the review tab's memory and a review quiz into `folder`, over the whole bank and months
// of practice (qcm_progress.json and qcm_reviews.jsonl in the working directory are replaced).
// False when a file could not be written.
bool render_review(const QString& folder, const QString& suffix);
