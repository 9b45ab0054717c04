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

namespace engine {

using EngineRecordTypes = std::tuple<
    // bases
    Command, MetaCommand, BlockingCommand, TransitionCommand, MoveObject, MoveCamera, PlayCommand,
    // chapter
    Chapter, Chapter::CommandState,
    // flow and legacy content
    Jump, Expression, Condition, Content,
    // UI
    Text, HideText, WaitInput, Choice, PremiumChoice, Popup, PopupYesNo, Banner, ChapterEnd, JumpToChapter,
    EpisodeEnd, TextArrow, TextArrow::kvp, AIChat,
    // quick-time events
    Count, Rythm, Rythm::Color,
    // scene transitions
    Fade, Blend, Mask, PageCurl, WaterDrop, Zoom, Shader,
    // scene
    AddObject, RemoveObject, MoveObjectXY, MoveObjectID, FollowObject, AnimateObject, SetObjectVars, SetObjectColor,
    FlipObject, PushObjectFront, ObjectTransition, SetObjectClickable, MoveCameraXY, MoveCameraID, MoveCameraIDS,
    CameraFollow, ShakeCamera, CameraColor, Particles, Video,
    // experimental
    TextBoxLeftMargin,
    // audio
    PlayAmbient, StopAmbient, PlayBGM, StopBGM, PlaySFX, StopAllSFX, PlayVoice, StopAllVoices>;

// Registers every type of EngineRecordTypes with the record registry. Safe to call repeatedly.
void RegisterEngineRecords();

}  // namespace engine
