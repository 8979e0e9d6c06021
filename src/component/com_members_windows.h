// The COM object's members for the methods of velksm_methods.h, as VELK_SM_MEMBERS(VELK_COM)
// expands them inside its class (com_tvelksm_windows.cc): put_X and get_X onto set_X and get_X
// of the link it wraps. Each member calls the class's own helpers (GetText, PutText, GetLong,
// PutLong, PutBool, Numbered, Read, Guard) and its link_; the kinds of a form of their own
// (ReadLayout, WriteLayout, TextOutAt) expand to nothing here and are written out in the class.
#ifndef VELKCONS_COMPONENT_COM_MEMBERS_WINDOWS_H_
#define VELKCONS_COMPONENT_COM_MEMBERS_WINDOWS_H_

#define VELK_COM(kind, name, id) VELK_COM_##kind(name)
#define VELK_COM_TextOut(name)                                   \
  ::HRESULT STDMETHODCALLTYPE get_##name(BSTR* value) override { \
    return GetText(&velk::ITVelkSM::get_##name, value);          \
  }
#define VELK_COM_TextIn(name)                                   \
  ::HRESULT STDMETHODCALLTYPE put_##name(BSTR value) override { \
    return PutText(&velk::ITVelkSM::set_##name, value);         \
  }
#define VELK_COM_LongIn(name)                                   \
  ::HRESULT STDMETHODCALLTYPE put_##name(long value) override { \
    return PutLong(&velk::ITVelkSM::set_##name, value);         \
  }
#define VELK_COM_BoolIn(name)                                           \
  ::HRESULT STDMETHODCALLTYPE put_##name(VARIANT_BOOL value) override { \
    return PutBool(&velk::ITVelkSM::set_##name, value);                 \
  }
#define VELK_COM_Text(name) VELK_COM_TextOut(name) VELK_COM_TextIn(name)
#define VELK_COM_Long(name)                                      \
  ::HRESULT STDMETHODCALLTYPE get_##name(long* value) override { \
    return GetLong(&velk::ITVelkSM::get_##name, value);          \
  }                                                              \
  VELK_COM_LongIn(name)
#define VELK_COM_Bool(name)                                              \
  ::HRESULT STDMETHODCALLTYPE get_##name(VARIANT_BOOL* value) override { \
    if (value == nullptr) return E_POINTER;                              \
    return Guard([&] { return link_->get_##name(value); });              \
  }                                                                      \
  VELK_COM_BoolIn(name)
#define VELK_COM_Action(name)                    \
  ::HRESULT STDMETHODCALLTYPE name() override {  \
    return Guard([&] { return link_->name(); }); \
  }
#define VELK_COM_Numbered(name)                                          \
  ::HRESULT STDMETHODCALLTYPE name(long number, long* result) override { \
    return Numbered(&velk::ITVelkSM::name, number, result);              \
  }
#define VELK_COM_Read(name)                                                                 \
  ::HRESULT STDMETHODCALLTYPE name(long number, VARIANT_BOOL flag, long* result) override { \
    return Read(&velk::ITVelkSM::name, number, flag, result);                               \
  }
#define VELK_COM_ReadLayout(name)
#define VELK_COM_WriteLayout(name)
#define VELK_COM_TextOutAt(name)

#endif  // VELKCONS_COMPONENT_COM_MEMBERS_WINDOWS_H_
