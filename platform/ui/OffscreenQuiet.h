#pragma once

namespace qv::ui {

/// Drops the one warning that Qt's offscreen platform gives for every top-level window it shows (it cannot pass
/// size hints on); everything else Qt says is printed as before. For the programs that render offscreen: the
/// tests of the views and the screenshots.
void QuietOffscreenWarnings();

}  // namespace qv::ui
