# The program's layers: which of its folders each folder may include and link. This table is the
# one place that says so. lumiroom_library refuses a link that breaks it when CMake configures,
# and the Layers tests (cmake/CheckLayers.cmake) refuse an include that breaks it and a
# docs/ARCHITECTURE.md that says otherwise.
#
# A folder may always use itself; each may use only folders listed before it. tests/, bench/,
# fuzz/ and examples/ are not layers: they use what they test.
set(LUMIROOM_LAYERS render physics platform settings scene app)

set(LUMIROOM_LAYER_render_USES "")
set(LUMIROOM_LAYER_physics_USES "")
set(LUMIROOM_LAYER_platform_USES "")
set(LUMIROOM_LAYER_settings_USES render platform)
set(LUMIROOM_LAYER_scene_USES render physics platform settings)
set(LUMIROOM_LAYER_app_USES render physics platform settings scene)
