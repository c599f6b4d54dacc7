#pragma once

// The filter's display name: object name, factory and registration name, the name
// IQMAVBase and IQMMCommon answer, and the section name of its settings files.
constexpr char kFilterName[] = "QORL Video Dynamic Rate Control Filter";
constexpr wchar_t kFilterWideName[] = L"QORL Video Dynamic Rate Control Filter";
