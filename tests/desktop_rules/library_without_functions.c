/* A shared library that loads but has none of the functions the band asks for: it stands in for
   a broken or foreign copy of one of the libraries a backend opens. */
int stripband_not_a_display_library(void) { return 0; }
