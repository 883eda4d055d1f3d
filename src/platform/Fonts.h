// The Japanese font names the program shows and stores ("ＭＳ ゴシック",
// "ＭＳ Ｐゴシック") rendered with the Japanese fonts installed here.
#pragma once

// Registers Qt font substitutions for both names: IPAGothic / IPAPGothic
// first, then Noto Sans (Mono) CJK JP, then VL Gothic. Call once after the
// application object exists; calling it again changes nothing.
void RegisterJapaneseFonts();
