#pragma once
// The interpreter's headers, included in one place and last: they define
// many short macros (Null, Copy, form, ...), so the standard and platform
// headers this module uses come first. The interpreter context is passed
// explicitly (pTHX/aTHX), as a threaded perl requires.

#include "platform/core/Array.h"
#include "platform/core/Data.h"
#include "platform/core/Dictionary.h"
#include "platform/core/Null.h"
#include "platform/core/Number.h"
#include "platform/core/String.h"

#include <cstdint>
#include <exception>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#define PERL_NO_GET_CONTEXT
#include <EXTERN.h>
#include <perl.h>
#include <XSUB.h>
