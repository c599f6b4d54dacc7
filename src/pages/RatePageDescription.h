#pragma once

// What the rate page shows for the filter it serves: the page has one layout for every
// filter of the project that answers the rate-control interface.
struct CRatePageDescription {
    // The page object's name.
    const char* objectName;
    // The page's title in the module's string table.
    int titleId;
    // The help name when the filter does not tell its own.
    const char* filterName;
};
