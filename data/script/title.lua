-- The title: the game's name and a menu chosen with the pointer (left
-- button OK, right button back) or a joystick.
local Z = ...
local action, commands, machine, widget = Z.action, Z.commands, Z.machine, Z.widget
local cast, log, options = Z.cast, Z.log, Z.options

local title = {}

local INK, RED, GREY = 0x202040FF, 0xA02010FF, 0x505050FF

-- A widget on a machine of its own at the anchors (x, y).
local function show(scene, w, x, y)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf { widget.createWidgetRenderer(w) })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(x, y, 0))
    return m
end

local function volumeText(name, quarters) return string.format("%s: %d / 4", name, quarters) end

-- The rows of the menu and what each does.
local function rows(scene)
    return {
        {"Play alone", function() action.setNextScene(Z.level.scene) end},
        {"Key configuration", function() title.configure(scene) end},
        {volumeText("Music volume", options.music), function()
            options.music = (options.music + 1) % 5
            action.setBGMVolume(options.music, 4)
            Z.saveOptions()
            log("music volume " .. options.music .. "/4")
            action.setNextScene(title.scene)
        end},
        {volumeText("Effect volume", options.effects), function()
            options.effects = (options.effects + 1) % 5
            action.setSEVolume(options.effects, 4)
            Z.saveOptions()
            log("effect volume " .. options.effects .. "/4")
            action.setNextScene(title.scene)
        end},
    }
end

-- Waits for the first device pressed and makes it player 1's; a joystick
-- then learns which of its buttons attacks.
function title.configure(scene)
    local prompt = show(scene, widget.createFontWidget(title.font, "Press a button on the device to play with", RED),
                        0, -0.9)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, widget.detectInputDevice(0, function()
        log("input device chosen")
        if action.countJoysticks() > 0 then
            local ask = machine.createMachine()
            machine.setCommandToMachine(ask, widget.detectJoystickButtonPress(0, function(b)
                action.assignJoystickButton(0, b, 0)
                action.applyJoystickConfig(0)
                log("joystick button " .. b .. " attacks")
            end))
            action.addWidget(scene, ask)
        end
        action.terminate(prompt)
    end))
    action.addWidget(scene, m)
end

-- The list box: a page box of text rows, the listener on player 1's input.
local function listBox(scene, input, entries)
    local box = widget.createPageBoxWidget(#entries, 1, #entries)
    for i, e in ipairs(entries) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(title.font, e[1], INK))
    end
    local renderer = widget.createWidgetRenderer(box)
    local listener = widget.listenListBoxButton(renderer, box, input, function(i)
        if i >= 0 and entries[i + 1] then
            log("title menu: " .. entries[i + 1][1])
            entries[i + 1][2]()
        end
        return true
    end)
    widget.setListBoxFocusEventHandler(listener, function(node, focus) log("title focus " .. focus) end)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf { renderer, listener })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(0, -0.4, 0))
end

-- Without list boxes: a click anywhere plays.
local function clickToPlay(scene, input, entries)
    show(scene, widget.createFontWidget(title.font, "Click to play", INK), 0, -0.4)
    local m = machine.createMachine()
    local GUI_OK = 5
    machine.setCommandToMachine(m, cast.listOf {
        commands.createTimer(0),
        commands.createStandardTimerUpdater(),
        commands.attachInput(input),
        commands.setCommandToAnimationTable(commands.setCommandToAnimationTable(
            commands.createAnimationCommandTable(2),
            0, commands.changeAnimationIfButtonPushed(1, 0, GUI_OK)),
            1, commands.createLuaCallbackCommand(function()
                log("title menu: " .. entries[1][1])
                entries[1][2]()
            end)),
    })
    action.addWidget(scene, m)
end

function title.scene()
    local scene = action.createActionScene(0, 0)
    Z.effects.register(scene)
    title.font = title.font or widget.createFont("font/DejaVuSans.ttf", 28, 0)
    title.big = title.big or widget.createFont("font/DejaVuSans.ttf", 64, 0)
    show(scene, widget.createFontWidget(title.big, "Zarvik", RED), 0, 0.6)
    show(scene, widget.createFontWidget(title.font, "The Field of Imps", INK), 0, 0.35)

    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, true)
    local entries = rows(scene)
    if widget.createPageBoxWidget and widget.listenListBoxButton then
        listBox(scene, input, entries)
    else
        clickToPlay(scene, input, entries)
    end
    local best = Z.level.bestTime()
    if best then
        show(scene, widget.createFontWidget(title.font, string.format("Best time: %.1f s", best), GREY), 0, -0.95)
    end
    action.playMusic("bgm/title.ogg")
    log("title entered")
    return scene
end

return title
