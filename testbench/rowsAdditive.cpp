// Rows of the Start command; see OperationRows.h.
#include "OperationRows.h"

void RegisterAdditiveRows(TOperationRows& /*rows*/) {}
