#pragma once

// The parsers of every architecture the registry knows, one namespace each,
// as each architecture's own header declares them (a second declaration here
// would repeat theirs wherever both are read).

#include "nam/ConvNet.h"
#include "nam/Linear.h"
#include "nam/Lstm.h"
#include "nam/Sequential.h"
#include "nam/SlimmableContainer.h"
#include "nam/registry.h"
#include "nam/wavenet.h"
