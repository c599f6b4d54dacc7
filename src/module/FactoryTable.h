#pragma once
#include "baseclasses/FactoryTemplate.h"

// The classes the module serves, in registration order.
extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

// The template that carries filter setup data; null when the table has none.
const CFactoryTemplate* FindFilterTemplate();
