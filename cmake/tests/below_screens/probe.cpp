// Something to compile, so that the probe library has a source.
int probeValue() { return 1; }
