/*
 * Stores the processor by reference, so it must outlive the view.
 */
#include "ui/TunerView.h"

#include "processor/GrivoProcessor.h"

TunerView::TunerView (GrivoProcessor& p) : processor (p) {}

TunerView::~TunerView() = default;

void TunerView::analyse() {}
