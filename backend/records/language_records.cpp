#include "backend/records/language_records.h"

#include "backend/decimal_text.h"
#include "backend/records/records_internal.h"

namespace backend {

using detail::Element;

void LanguageListRequest::SetAppTypeId(int32_t appTypeId) { Element(params).app_type_id = DecimalText(appTypeId); }
void I18nRequest::SetLanguageId(int32_t languageId) { Element(params).language_id = DecimalText(languageId); }
void SetLanguageRequest::SetLanguageId(int32_t languageId) { Element(params).language_id = DecimalText(languageId); }

}  // namespace backend
