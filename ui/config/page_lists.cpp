#include "ui/config/page_lists.h"

#include "ui/config/base_config_values.h"

void SelectComboByNumber(platform::ComboBox& list, int value) {
    if (list.GetCount() > 0) list.SetCurSel(0);
    for (int item = 0; item < list.GetCount(); ++item) {
        if (ItemMatchesNumber(list.GetLBText(item), value)) list.SetCurSel(item);
    }
}
