#pragma once

#include <QString>

#include "data/progress_summary.h"

class QGridLayout;
class QVBoxLayout;
class QWidget;

namespace qcm {

struct TabContext;

// The statistics tab: four cards, the charts once a session is recorded, the per-module table.
// It keeps nothing between builds and is rebuilt whole from the record after each finished
// quiz and after a reset.
class StatsTab {
  public:
    StatsTab(const TabContext& context, QWidget* page);

    void create_stats_tab();
    // `note`, when given, is a small line under the value.
    void create_stat_card(QWidget* parent, QGridLayout* grid, const QString& title,
                          const QString& value, int row, int column, const QString& note = {});
    void create_charts(QWidget* parent, QVBoxLayout* layout, const ProgressSummary& summary);
    void create_module_stats(QWidget* parent, QVBoxLayout* layout, const ProgressSummary& summary);
    void export_stats();

  private:
    const TabContext& context_;
    QWidget* page_;  // the tab's page in the window's tab view
};

}  // namespace qcm
