// Rows of the Start command; see OperationRows.h.
#include "OperationRows.h"

void RegisterMultiplicativeRows(TOperationRows& /*rows*/) {}
