#include "app/ULogShowForm.h"

#include "app/Forms.h"
#include "scheduler/UScheduleForm.h"

void TLogShowForm::ApplyLogViewLayout() {
  const int mode = ScheduleForm ? ScheduleForm->ScreenMode : 0;
  if (mode == 1) SetBounds(6, 9, 760, 556);
  else SetBounds(15, 54, 1000, 640);
}
