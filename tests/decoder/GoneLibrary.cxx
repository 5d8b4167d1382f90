// A library that a test program links and that is never where the dynamic
// loader looks: the program stands for a decoder whose codec library is not
// installed on this system.
int grivoGoneLibrary() { return 1; }
