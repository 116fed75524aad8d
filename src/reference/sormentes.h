// The two-stage save of the reference edit forms. It lives with the forms' base layer so that
// the company form, a room below this one, saves the same way.
#pragma once

#include "ui/sormentes.h"

namespace reference {

using ui::kFoglalt;
using ui::kTorolve;
using ui::RowKey;
using ui::saveRow;
using ui::SaveOutcome;
using ui::tell;
using ui::Values;

}  // namespace reference
