#pragma once
#include <string>

// The address the About page's link opens: the maker's web site, tagged with the product
// `productTag` and, as the campaign, the filter's help name.
std::string AboutLinkAddress(const std::string& helpName, const char* productTag);
