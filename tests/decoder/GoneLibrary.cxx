// A library that a test program links and that is never where the dynamic
// loader looks: the program stands for a decoder whose codec library is not
// installed on this system.
int grivoGoneLibrary(); // as the program that links it declares it
int grivoGoneLibrary() { return 1; }
