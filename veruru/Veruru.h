#pragma once
// Everything Veruru offers: the exported functions and the QOSecurity
// extensions of data, strings, file handles and dictionaries.

#include "veruru/DataSecurity.h"
#include "veruru/DictionaryMagic.h"
#include "veruru/FileHandleSecurity.h"
#include "veruru/MagicData.h"
#include "veruru/Security.h"
#include "veruru/StringSecurity.h"
