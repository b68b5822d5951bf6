-- The guest's compositor: one small virtual screen and nothing that moves on
-- its own (no animations) or costs the software renderer for looks (blur,
-- shadows, rounded corners), so windows are where the scenario put them at
-- once and the emulated CPUs go to the programs under test.
hl.monitor({
    output   = "",
    mode     = "800x600",
    position = "auto",
    scale    = 1,
})

hl.config({
    decoration = {
        rounding = 0,
        shadow = {
            enabled = false,
        },
        blur = {
            enabled = false,
        },
    },
    animations = {
        enabled = false,
    },
    -- The pointer hides once idle, so a screenshot shows the windows alone.
    cursor = {
        inactive_timeout = 1,
    },
    misc = {
        disable_hyprland_logo = true,
        disable_splash_rendering = true,
        force_default_wallpaper = 0,
    },
})
