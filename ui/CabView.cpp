/*
 * Keeps a reference to the processor for the page; update changes nothing.
 */
#include "ui/CabView.h"

#include "processor/GrivoProcessor.h"

CabView::CabView (GrivoProcessor& p) : processor (p) {}

CabView::~CabView() = default;

void CabView::update() {}
