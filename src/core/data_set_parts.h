#pragma once

#include <QString>

struct DataSetStep;
struct DataTexts;
struct UpdateResult;
struct UpdaterContext;

// What each data set's row names of the content/ code: its updater and how its draw is
// named. Defined beside the updaters (content/), declared here so the table can name them
// without core/ including content/; quib_core and quib_content link each other for it.
UpdateResult UpdateEstrStep(UpdaterContext &ctx, const DataSetStep &step);
UpdateResult UpdateRitaStep(UpdaterContext &ctx, const DataSetStep &step);
UpdateResult UpdateSupeStep(UpdaterContext &ctx, const DataSetStep &step);
QString lottoDrawOf(const DataTexts &texts); // the late numbers go with the Lotto draw
QString supeDrawOf(const DataTexts &texts);
