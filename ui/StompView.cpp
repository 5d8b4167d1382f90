/*
 * Keeps only a reference to the processor, which must outlive the page.
 */
#include "ui/StompView.h"

#include "processor/GrivoProcessor.h"

StompView::StompView (GrivoProcessor& p) : processor (p) {}

StompView::~StompView() = default;

