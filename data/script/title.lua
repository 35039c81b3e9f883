-- The title: the game's name and a menu chosen with the pointer (left
-- button OK, right button or the space bar back) or a joystick, framed in
-- windows over the field where the game is played.
local Z = ...
local action, commands, commands2, machine, terrain, widget =
    Z.action, Z.commands, Z.commands2, Z.machine, Z.terrain, Z.widget
local cast, log, options, font = Z.cast, Z.log, Z.options, Z.font
local INK, RED, GREY = Z.INK, Z.RED, Z.GREY

local title = {}

local MUSIC = "bgm/title.ogg"
-- Font sizes: the menu, the game's name and the line beside it, the best
-- time.
local TEXT, NAME, SUBTITLE, SMALL = 24, 48, 22, 20
-- The layout keeps clear of two places: the band that a pause lays across
-- the upper quarter of the window (the name stands above it, the rest
-- below), and the window's centre, where the pointer is put when the menu
-- takes it (the menu stands to the left of it, so a click there chooses
-- nothing). Anchors of the name, and of the menu and the prompts that
-- take its place.
local NAME_Y = 0.97
local MENU_X, MENU_Y = -0.9, -0.3
-- Frames a notice stands before the menu comes.
local NOTICE = 90

-- A widget on a machine of its own at the anchors (x, y).
local function show(scene, w, x, y)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf { widget.createWidgetRenderer(w) })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(x, y, 0))
    return m
end

-- A window of lines in the red of prompts, where the menu stands.
local function prompt(scene, texts)
    return show(scene, widget.createWindowWidget(Z.textLines(Z.rowsOf(font(TEXT), texts, RED))), MENU_X, MENU_Y)
end

local function volumeText(name, quarters) return string.format("%s: %d / 4", name, quarters) end

-- Makes `input` the scene's input node for menus, in place of `old`.
local function useInput(scene, input, old)
    if old then action.terminate(old) end
    action.addInput(scene, input)
    action.setInputState(input, true)
end

local menu  -- the menu (below), which the key configuration brings back

-- Waits for the first device pressed and makes it player 1's; a joystick
-- then learns which of its buttons attacks. Keyboard keys never choose a
-- device. The menu is away meanwhile, so the press that chooses goes
-- nowhere else; it comes back on the chosen device.
local function configure(scene, input)
    local asking = prompt(scene, {"Press a mouse button", "or a joystick button"})
    local function done()
        action.terminate(asking)
        local chosen = widget.getInputOf(0)
        useInput(scene, chosen, input)
        -- The detectors read the device itself, its input a frame later:
        -- the menu comes in the next frame, when the input has the press
        -- that chose and so takes it as held.
        local frames = 0
        commands.addChild(scene, widget.createLuaAnimator(function(td)
            if not td then return end
            frames = frames + 1
            if frames < 2 then return false end
            menu(scene, chosen)
            return true
        end))
    end
    -- A joystick pressed is seen by this watcher before the device
    -- detector below takes the same press: then it was that joystick.
    local joystick, watcher
    if action.countJoysticks() > 0 then
        watcher = machine.createMachine()
        machine.setCommandToMachine(watcher, widget.detectJoystick(function(j) joystick = j end))
        action.addWidget(scene, watcher)
    end
    local detector = machine.createMachine()
    machine.setCommandToMachine(detector, widget.detectInputDevice(0, function()
        if watcher then action.terminate(watcher) end
        if not joystick then
            log("input device chosen: mouse")
            done()
            return
        end
        log("input device chosen: joystick " .. joystick)
        action.terminate(asking)
        asking = prompt(scene, {"Press the joystick button", "that attacks"})
        local ask = machine.createMachine()
        machine.setCommandToMachine(ask, widget.detectJoystickButtonPress(joystick, function(b)
            action.assignJoystickButton(0, b, 0)
            action.applyJoystickConfig(0)
            log("joystick button " .. b .. " attacks")
            done()
        end))
        action.addWidget(scene, ask)
    end))
    action.addWidget(scene, detector)
end

-- A volume row's action: steps the volume `key` of the options a quarter
-- up (from 4/4 to 0/4), sets it with `set` and shows it in place in row
-- `i` of the box; the menu and its focus stay.
local function volume(name, key, set)
    return function(row, box, i)
        options[key] = (options[key] + 1) % 5
        set(options[key])
        Z.saveOptions()
        log(name:lower() .. " " .. options[key] .. "/4")
        row.text = volumeText(name, options[key])
        widget.setWidgetToGrid(box, i, 0, widget.createFontWidget(font(TEXT), row.text, INK))
        return true
    end
end

-- The rows of the menu: each row's text and its action, which gets the
-- row, the menu's page box and the row's index there; an action that
-- answers true keeps the menu. Online the first row goes back to the
-- field: "Play alone" is never offered while connected.
local function rowsOf(scene, input)
    local function toField() action.setNextScene(Z.level.scene) end
    return {
        {text = Z.online and "Back to the field" or "Play alone", act = toField},
        {text = "Key configuration", act = function() configure(scene, input) end},
        {text = volumeText("Music volume", options.music), act = volume("Music volume", "music", function(q)
            -- The playing music takes the new volume within a tenth of
            -- a second, so each step is heard at once.
            action.setBGMVolume(q, 4)
        end)},
        {text = volumeText("Effect volume", options.effects), act = volume("Effect volume", "effects", function(q)
            action.setSEVolume(q, 4)
        end)},
    }
end

-- The menu: a page box of text rows in a window, the listener on the
-- scene's input node `input`. Only a click on a row chooses it. Backing
-- out (right button, space bar) or a click beside the rows leaves the
-- menu where it is: a new one takes the old one's place, and like every
-- new menu it waits for a fresh press.
function menu(scene, input)
    local rows = rowsOf(scene, input)
    local box = widget.createPageBoxWidget(#rows, 1, #rows)
    for i, row in ipairs(rows) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(font(TEXT), row.text, INK))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local listener = widget.listenListBoxButton(renderer, box, input, function(i)
        local row = rows[i + 1]
        if not row then
            log("title menu: back")
            menu(scene, input)
            return false
        end
        log("title menu: " .. row.text)
        return row.act(row, box, i) == true
    end)
    widget.setListBoxFocusEventHandler(listener, function(node, focus) log("title focus " .. focus) end)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf { renderer, listener })
    action.addWidget(scene, m)
    commands.setPosition(m, commands.createVector(MENU_X, MENU_Y, 0))
end

-- A notice where the menu stands, for three seconds; then the menu.
local function notice(scene, input, text)
    local shown = prompt(scene, {text})
    log("title notice: " .. text)
    local frames = 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        frames = frames + td
        if frames < NOTICE then return false end
        action.terminate(shown)
        menu(scene, input)
        return true
    end))
end

-- The field behind the menu, with the hero (and, playing alone, her
-- partner) standing on it at the lower right and an imp watching them
-- from afar. The camera frames the players with an id of 0 or more: here
-- an unseen mark up the field; the figures have none.
local function backdrop(scene)
    local ground = machine.createTerrainMachine()
    machine.setCommandToMachine(ground, terrain.renderTerrain(Z.field()))
    commands.addChild(scene, ground)
    local mark = machine.createIDMachine(0)
    machine.setCommandToMachine(mark, commands2.createSimplePosition(0.1))
    action.addPlayer(scene, mark)
    commands.setPosition(mark, commands.createVector(8, 2, 0.9))
    local figures = { {"hero", 10.2, -1.3, -0.5}, {"imp", 11, 5.5, 0.4} }
    if not Z.online then figures[#figures + 1] = {"mira", 11.3, -0.5, -0.9} end
    for _, f in ipairs(figures) do
        local m = cast.figure(f[1], cast.UNFRAMED)
        action.addPlayer(scene, m)
        commands.setPosition(m, commands.createVector(f[2], f[3], 0.9))
        commands.setAngle(m, f[4] - math.pi / 2)
    end
end

-- The title; `note`, when given, is a notice shown before the menu.
function title.scene(note)
    local scene = action.createActionScene(0, 0)
    Z.effects.register(scene)
    backdrop(scene)
    local heading = widget.createGridWidget(1, 2, 1)
    widget.setXMerginOfGrid(heading, 0.08)
    widget.setWidgetToGrid(heading, 0, 0, widget.createFontWidget(font(NAME), "Zarvik", RED))
    widget.setWidgetToGrid(heading, 0, 1, widget.createFontWidget(font(SUBTITLE), "The Field of Imps", INK))
    show(scene, widget.createWindowWidget(heading), 0, NAME_Y)

    local input = widget.getInputOf(0)
    useInput(scene, input)
    if note then notice(scene, input, note) else menu(scene, input) end
    -- Online the session goes on meanwhile: what the others do is noted
    -- for the way back to the field. When the session is over (the host
    -- has left, or the connection has ended), the title comes again, for
    -- playing alone.
    if Z.online then
        Z.onlineScript.listen(scene, {over = function(lost, hosting, unanswered)
            local note = unanswered and "No relay server answered, or it is full" or
                         lost and "The connection was lost" or "The host has left"
            action.setNextScene(function() return title.scene(note) end)
        end})
    end
    local best = Z.level.bestTime()
    if best then
        show(scene, widget.createWindowWidget(
            widget.createFontWidget(font(SMALL), string.format("Best time: %.1f s", best), GREY)), 0, -0.92)
    end
    action.playMusic(MUSIC)
    log("title entered")
    return scene
end

return title
