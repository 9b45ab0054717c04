#pragma once

// Every record type of the engine, listed once, so that chapter files naming them can be read and
// so that tests can walk all of them.

#include <tuple>

#include "engine/audio_commands.h"
#include "engine/chapter.h"
#include "engine/command.h"
#include "engine/experimental_commands.h"
#include "engine/flow_commands.h"
#include "engine/qte_commands.h"
#include "engine/scene_commands.h"
#include "engine/transition_commands.h"
#include "engine/ui_commands.h"

// The list itself, as an X-macro: the tuple below is made from it, and so are the explicit
// instantiations of the records' codecs, which are compiled once, in command_records*.cpp, instead
// of in every file that reads or writes chapters.
// Split in three so that the codecs compile in three files side by side.
#define NARRIO_ENGINE_RECORDS_STORY(X) \
  /* bases */ \
  X(Command) X(MetaCommand) X(BlockingCommand) X(TransitionCommand) X(MoveObject) X(MoveCamera) X(PlayCommand) \
  /* chapter */ \
  X(Chapter) X(Chapter::CommandState) \
  /* flow and legacy content */ \
  X(Jump) X(Expression) X(Condition) X(Content) \
  /* UI */ \
  X(Text) X(HideText) X(WaitInput) X(Choice) X(PremiumChoice) X(Popup) X(PopupYesNo) X(Banner) X(ChapterEnd) \
  X(JumpToChapter) X(EpisodeEnd) X(TextArrow) X(TextArrow::kvp) X(AIChat) \
  /* quick-time events */ \
  X(Count) X(Rythm) X(Rythm::Color)
#define NARRIO_ENGINE_RECORDS_STAGE(X) \
  /* scene transitions */ \
  X(Fade) X(Blend) X(Mask) X(PageCurl) X(WaterDrop) X(Zoom) X(Shader) \
  /* scene */ \
  X(AddObject) X(RemoveObject) X(MoveObjectXY) X(MoveObjectID) X(FollowObject) X(AnimateObject) X(SetObjectVars) \
  X(SetObjectColor) X(FlipObject) X(PushObjectFront) X(ObjectTransition) X(SetObjectClickable) X(MoveCameraXY) \
  X(MoveCameraID) X(MoveCameraIDS) X(CameraFollow) X(ShakeCamera) X(CameraColor) X(Particles) X(Video)
#define NARRIO_ENGINE_RECORDS_SOUND(X) \
  /* experimental */ \
  X(TextBoxLeftMargin) \
  /* audio */ \
  X(PlayAmbient) X(StopAmbient) X(PlayBGM) X(StopBGM) X(PlaySFX) X(StopAllSFX) X(PlayVoice) X(StopAllVoices)
#define NARRIO_ENGINE_RECORDS(X) NARRIO_ENGINE_RECORDS_STORY(X) NARRIO_ENGINE_RECORDS_STAGE(X) NARRIO_ENGINE_RECORDS_SOUND(X)

namespace engine {

template <class Sentinel, class... Ts>
struct TupleAfter {
  using type = std::tuple<Ts...>;
};
#define NARRIO_ENGINE_RECORD_COMMA(T) , T
using EngineRecordTypes = TupleAfter<void NARRIO_ENGINE_RECORDS(NARRIO_ENGINE_RECORD_COMMA)>::type;
#undef NARRIO_ENGINE_RECORD_COMMA

// Registers every type of EngineRecordTypes with the record registry. Safe to call repeatedly.
void RegisterEngineRecords();

}  // namespace engine

namespace storage {
struct ValueOps;
class RecordType;
template <class T>
const ValueOps& OpsOf();
template <class T>
const RecordType& RecordTypeOf();
}  // namespace storage

#define NARRIO_ENGINE_RECORD_EXTERN(T)                                  \
  extern template const storage::ValueOps& storage::OpsOf<engine::T>(); \
  extern template const storage::RecordType& storage::RecordTypeOf<engine::T>();
NARRIO_ENGINE_RECORDS(NARRIO_ENGINE_RECORD_EXTERN)
#undef NARRIO_ENGINE_RECORD_EXTERN
