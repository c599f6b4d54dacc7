// The filter tests' graph fixture and filter creation, built into this program too.
#include "filter/RateFilterGraph.cpp"
