// The preview's record. The availability flags start true; everything else zero.
#include "preview/preview_state.h"

PreviewState previewState = [] {
    PreviewState state{};
    state.previewOn = state.transparencyOK = state.layerMasksOK = state.invertedMasksOK = true;
    state.spareImageOK = state.spareTransparencyOK = true;
    state.spareLayerMasksOK = state.spareInvertedMasksOK = true;
    return state;
}();
