// The benchmark's table on stdout: the figures of each size, the scaling, the
// peer, and the targets met or missed.
#pragma once

#include <cstdint>
#include <vector>

#include "host/bench/measure.h"
#include "host/bench/peers.h"

// One size's figures; with `reference`, each run's cost per pixel against it.
void PrintSizeTable(const SizeFigures& f, int16_t workers, int32_t runs, const std::vector<PeerTiming>& peers,
                    const SizeFigures* reference);
void PrintScaling(const std::vector<int16_t>& counts, const std::vector<RunTime>& times,
                  const std::vector<LoopTimes>& loops, double megapixels);
void PrintPeers(const std::vector<PeerTiming>& peers, const MagickFigure& read);
// What was asked of the speed, what was measured, met or not.
void PrintTargets(const SizeFigures& small, const SizeFigures* large, const std::vector<int16_t>& counts,
                  const std::vector<RunTime>& scaling, const std::vector<LoopTimes>& loops);
