-- The level: a walled field seven cells long. The hero and the partner
-- fight their way past imps and golems to the gate on the platform at the
-- far end; the elder by the path has a word for them, and a potion lies
-- on the way.
local Z = ...
local action, ai, commands, commands2, enemy, machine, terrain, widget =
    Z.action, Z.ai, Z.commands, Z.commands2, Z.enemy, Z.machine, Z.terrain, Z.widget
local cast, log = Z.cast, Z.log

local level = {}

local GATE_X = 104          -- the gate on the platform; passing it clears the level
local BEST_FILE = "best.txt" -- the best time, in seconds
local FPS = 30

local function vector(x, y, z) return commands.createVector(x, y, z) end

-- Where the enemies wait: kind, x, y. The launcher wakes a 16-unit cell
-- when the hero steps into the cell before it, so the first cell (x 0 to
-- 16) and the second (16 to 32) start empty.
local ENEMIES = {
    {"imp", 34, 1}, {"imp", 37, -2}, {"imp", 40, 4}, {"golem", 46, 0},
    {"imp", 52, -3}, {"imp", 56, 4}, {"imp", 60, -1},
    {"golem", 66, -2}, {"imp", 72, 3}, {"imp", 76, -4}, {"golem", 86, 0},
}

function level.bestTime()
    if not widget.fileExists(BEST_FILE) then return nil end
    -- A damaged file (too short, a wrong check word, not a time) has none.
    local best = tonumber(widget.readFile(BEST_FILE) or "")
    if best and best > 0 and best < math.huge then return best end
end

-- The field: drawn from its model, standing on its triangles and the
-- ground plane.
local function addField(scene)
    local source = terrain.loadTerrainSource("stage/field/field.qdm")
    local ground = machine.createTerrainMachine()
    machine.setCommandToMachine(ground, cast.listOf {
        terrain.renderTerrain(source),
        terrain.addBodyToTerrain(terrain.createTrianglesBodyFromQDT("stage/field/field.qdt", ground)),
        terrain.addBodyToTerrain(terrain.createGroundBody(ground)),
    })
    commands.addChild(scene, ground)
end

-- Enemies: through the launcher when the module has one (nothing before
-- the hero's first step into another cell, then the cells ahead), else all
-- at once.
local function addEnemies(scene, fx, state)
    local nextId = 100
    local function make(kind)
        nextId = nextId + 1
        local controller = ai.createEnemyAI and function() return ai.createEnemyAI(2.0, 12.0, false) end
        local m = cast.enemy(kind, nextId, fx, {controller = controller})
        -- The referee watches its life: hits from this game and, online,
        -- from the others' mirrors alike.
        state.watched[#state.watched + 1] = {node = m, kind = kind, id = nextId}
        -- Online, the host's enemies are mirrored in the other games.
        if Z.online then commands.addChild(m, ai.createUpdateMailSender(Z.online.client, kind)) end
        return m
    end
    if enemy.createEnemyLauncher then
        local launcher = enemy.createEnemyLauncher(6, 4, 0, function(node, spawned)
            log((spawned and "enemy spawned " or "enemy put back ") .. tostring(machine.getNameOf(node)))
            -- One put back comes again as a new node: stop watching this one.
            if not spawned then
                local id = commands.getIDOfAnimator(node)
                for i = #state.watched, 1, -1 do
                    if state.watched[i].id == id then table.remove(state.watched, i) end
                end
            end
        end)
        for _, e in ipairs(ENEMIES) do
            local kind = e[1]
            enemy.addEnemyToLauncher(launcher, e[2], e[3], commands.createLuaFactory(function()
                return make(kind)
            end), kind == "golem")
        end
        if not Z.online then commands.addChild(scene, launcher) end
        return launcher
    else
        for _, e in ipairs(ENEMIES) do
            local m = make(e[1])
            action.addEnemy(scene, m)
            commands.setPosition(m, vector(e[2], e[3], 1.5))
        end
    end
end

-- The partner follows the hero and fights beside her when the modules
-- have a partner controller. Online there is none: the other players are
-- the companions (a partner would live in one game only).
local function addPartner(scene, fx)
    if not ai.createPartnerAI or Z.online then return end
    local m = cast.friend("mira", 2, 0.55, 1.71, ai.createPartnerAI(0, cast.IDLE, cast.RUN), fx)
    action.addPlayer(scene, m)
    commands.setPosition(m, vector(3, -2, 1.2))
    return m
end

local INK, RED, GREY = Z.INK, Z.RED, Z.GREY
-- How long the level's end (cleared, fallen) is shown, in frames.
local ENDING = 90

-- A still prop drawn from its model: at (x, y, z), turned by `angle`.
local function addProp(scene, path, radius, x, y, z, angle, ...)
    local m = machine.createMachine()
    local skin = commands.createSkinMesh(path .. ".arm", path .. ".qdm")
    machine.setCommandToMachine(m, cast.listOf {
        commands2.createSimpleTransform(radius), commands.createTimer(0), commands.createStandardTimerUpdater(),
        skin, commands.addZRotation(skin), ...
    })
    commands.addChild(scene, m)
    commands.setPosition(m, vector(x, y, z))
    commands.setAngle(m, angle)
    return m
end

-- What the elder says, a window a line (each line fits the window of a
-- 640 x 480 screen), each confirmed with the left button (the right one
-- ends the talk).
local LINES = {
    {"Elder: Imps have come down from the hills."},
    {"Elder: The gate on the platform leads home.", "Mind the golems!"},
}
local HINT = "Left button: read on     Right button: end"
-- A hero farther than this from the elder has walked away from the talk.
local TALK_REACH = 4.5

local function apart(a, b)
    local ax, ay = commands.unpackVector(commands.getPosition(a))
    local bx, by = commands.unpackVector(commands.getPosition(b))
    return math.sqrt((ax - bx) ^ 2 + (ay - by) ^ 2)
end

local function say(scene, talker, elder, i)
    local lines, rows = LINES[i], {}
    for k, line in ipairs(lines) do rows[k] = {level.font, line, INK} end
    rows[#rows + 1] = {level.small, HINT, GREY}
    local text = Z.textLines(rows)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(text)),
        commands.createLuaCallbackCommand(function() log("dialogue shown: " .. table.concat(lines, " ")) end),
        widget.listenTalkPlayButton(talker, elder, function(ok)
            action.terminate(m)
            if ok and LINES[i + 1] then say(scene, talker, elder, i + 1) end
        end),
    })
    -- The hero is free to walk while the elder talks: walking away ends
    -- the talk, so its window never follows her into a fight.
    commands.addChild(m, widget.createLuaAnimator(function(td)
        if not td then return end
        if apart(talker, elder) <= TALK_REACH then return false end
        log("talk ended: the hero walked away")
        action.terminate(m)
        return true
    end))
    commands.setPosition(m, vector(0, -0.8, 0))
    -- Straight to the widgets: a message folder would drop it, as the talk
    -- has taken the hero's controller out of action play.
    action.addWidget(scene, m)
end

-- A window in the middle of the screen while the level's end lasts: a
-- heading and a line under it.
local function banner(scene, heading, line)
    local text = Z.textLines { {level.big, heading, RED}, {level.font, line, INK} }
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(text)),
        commands.terminateAfterTime(ENDING),
    })
    action.addWidget(scene, m)
    commands.setPosition(m, vector(0, 0.35, 0))
    log("banner: " .. heading .. " - " .. line)
end

-- A notice at the top of the screen for two seconds, once no window is
-- open and no one is in a menu.
local function notice(scene, text)
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        widget.createWidgetRenderer(widget.createWindowWidget(widget.createFontWidget(level.font, text, INK))),
        commands.terminateAfterTime(60),
    })
    commands.setPosition(m, vector(0, 0.8, 0))
    commands.addChild(scene, widget.createMessageFolder(m))
end

-- The elder wanders by the path and talks to the hero who comes near.
local function addElder(scene, fx)
    local m = cast.friend("elder", 3, 0.6, 1.71, ai.createTalkableAI(), fx, {
        [cast.TALK] = { commands.brake(2) },
    }, {
        commands.receiveTalk(cast.TALK, 0, 3, function(talker, elder) say(scene, talker, elder, 1) end),
    }, 1.0)
    action.addTalkable(scene, m)
    commands.setPosition(m, vector(8, 3.5, 1.2))
    return m
end

-- A potion on the path: the hero takes it by pointing at it, and drinks
-- one with 'h'.
local function addPotion(scene, fx, state)
    addProp(scene, "item/potion/potion", 0.3, 13, -3, 0.6, 0,
            commands.itemDropMotion(fx.pick, fx.pick, function(picker)
                state.kits = state.kits + 1
                log("item taken: potion (" .. state.kits .. " carried)")
                notice(scene, "A potion! 'h' drinks it.")
            end))
end

-- The menu: back to the game, or back to the title (online, the others
-- then leave this game's hero out until it comes back).
function level.menu(scene, input)
    log("menu opened")
    local entries = {"Resume", "Back to title"}
    local box = widget.createPageBoxWidget(#entries, 1, #entries)
    for i, text in ipairs(entries) do
        widget.setWidgetToGrid(box, i - 1, 0, widget.createFontWidget(level.font, text, INK))
    end
    local renderer = widget.createWidgetRenderer(widget.createWindowWidget(box))
    local m = machine.createMachine()
    machine.setCommandToMachine(m, cast.listOf {
        renderer,
        widget.listenListBoxButton(renderer, box, input, function(i)
            action.terminate(m)
            if i == 1 then
                log("menu: back to title")
                if Z.online then Z.onlineScript.away() end
                action.setNextScene(Z.title.scene)
            else
                log("menu: resume")
            end
            return false
        end),
    })
    action.addWidget(scene, m)
end

-- A marker over the hero's head, drawn over everything of the world, so
-- she is found behind a golem too.
local function addMarker(hero)
    local m = machine.createMachine()
    local shape = commands2.setLayerOfCommand(commands.renderDL(commands.loadDL("effect/marker.qdm")), 1)
    machine.setCommandToMachine(m, cast.listOf {
        commands2.createSimplePosition(0.2),
        commands.syncPositionToParent(vector(0, 0, 1.2)),
        shape,
        commands.addZRotation(shape),
    })
    commands.addChild(hero, m)
end

-- The logger: the Lua heap after a full collection every 30 s of wall-clock
-- time (a leak shows as a heap that keeps growing) and, with "trace=1" in
-- the options, where the hero, the elder and the partner (while she is on
-- the field) are every 8 frames.
local function addLogger(scene, state, hero, partner, elder)
    local start, nextHeap, frames = os.time(), 30, 0
    local function at(node)
        local x, y, z = commands.unpackVector(commands.getPosition(node))
        return string.format("%.2f %.2f %.2f life %d", x, y, z, machine.getLifeOf(node))
    end
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        local seconds = os.difftime(os.time(), start)
        if seconds >= nextHeap then
            collectgarbage("collect")
            log(string.format("lua heap %d KB at %d s", math.floor(collectgarbage("count")), seconds))
            nextHeap = (math.floor(seconds / 30) + 1) * 30
        end
        frames = frames + td
        if Z.options.trace and frames >= 8 then
            frames = 0
            log("trace hero " .. at(hero) .. " elder " .. at(elder) ..
                (partner and not state.partnerGone and " mira " .. at(partner) or ""))
        end
        return false
    end))
end

function level.scene()
    local scene = action.createActionScene(0, 0)
    local fx = Z.effects.register(scene)
    local state = {time = 0, downs = 0, over = nil, watched = {}, kits = 0}
    level.font = level.font or widget.createFont("font/DejaVuSans.ttf", 22, 0)
    level.small = level.small or widget.createFont("font/DejaVuSans.ttf", 16, 0)
    level.big = level.big or widget.createFont("font/DejaVuSans.ttf", 48, 0)
    addField(scene)

    local input = widget.getInputOf(0)
    action.addInput(scene, input)
    action.setInputState(input, false)
    local hero = cast.hero(input, fx, {
        log = log,
        life = Z.options.life,
        onHit = function(damage, life) log(string.format("hero hit damage %d life %d", damage, life)) end,
        -- A potion gives back 40 of her life.
        drink = function(node)
            if state.kits <= 0 then return end
            state.kits = state.kits - 1
            machine.addLifeOf(node, 40)
            log("hero drinks a potion, life " .. machine.getLifeOf(node))
        end,
    })
    -- What goes with the hero in the scene: her life bar and potion count,
    -- the marker over her, the menu on the space bar (the world goes on
    -- behind it) and, online, her mirror in the others' games.
    local function dress()
        commands.addChild(hero, commands.createLifeBarAnimator())
        commands.addChild(hero, commands.createFirstAidKitAnimator(function() return state.kits end))
        addMarker(hero)
        commands.listenMenuButton(hero, function(player) level.menu(scene, input) end)
        if Z.online then Z.onlineScript.mirrorHero(hero) end
    end
    action.addPlayer(scene, hero)
    dress()
    local function place(x, y) commands.setPosition(hero, vector(x, y, 1)) end
    place(4, 0)
    action.setCameraFocus(scene, 1)

    -- Back at the start with all her life, as if she had just entered (a
    -- fallen hero gets up, her body collides again); leaving the scene
    -- took what went with her.
    local function backToStart()
        action.terminateImmediately(hero)
        local _, most = machine.getLifeOf(hero)
        machine.addLifeOf(hero, most)
        if Z.online then place(Z.onlineScript.spot(Z.online.id)) else place(4, 0) end
        action.addPlayer(scene, hero)
        dress()
        machine.setSafeTimeOf(hero, 60)
        log("hero back at the start")
    end

    local partner = addPartner(scene, fx)
    local elder = addElder(scene, fx)
    addPotion(scene, fx, state)
    local launcher = addEnemies(scene, fx, state)
    if Z.online then Z.onlineScript.join(scene, launcher, place) end

    -- The gate on the platform; walking through it clears the level.
    addProp(scene, "stage/gate/gate", 2, GATE_X, 0, 1, math.pi / 2)
    local stair = commands.createStair(1.2, 4, 1, function()
        if state.over then return end
        state.over = "clear"
        local seconds = state.time / FPS
        local best = level.bestTime()
        log(string.format("level cleared in %.1f s", seconds))
        local record = not best or seconds < best
        if record then Z.save(BEST_FILE, string.format("%.1f", seconds)) end
        banner(scene, "Level clear", string.format("Time: %.1f s%s", seconds, record and " - a new best time!" or ""))
    end)
    commands.addChild(scene, stair)
    commands.setPosition(stair, vector(GATE_X, 0, 1))

    -- The referee: the clock, the enemies' lives, the cells and the end of
    -- the hero. Not a widget: talk waits for the widgets to be gone. Alone,
    -- the level's end (cleared, or the hero fallen) goes back to the title;
    -- online the session goes on: the hero starts again at her start.
    local lastCell = 0
    local ending = 0
    local partnerDown = 0
    commands.addChild(scene, widget.createLuaAnimator(function(td)
        if not td then return end
        if state.over then
            ending = ending + td
            if ending < ENDING then return false end
            if not Z.online then
                action.setNextScene(Z.title.scene)
                return true
            end
            ending, state.over, state.time = 0, nil, 0
            backToStart()
            return false
        end
        state.time = state.time + td
        for i = #state.watched, 1, -1 do
            local w = state.watched[i]
            local life = machine.getLifeOf(w.node)
            if w.life and life < w.life then
                log(string.format("enemy hit %s %d damage %d life %d", w.kind, w.id, w.life - life, life))
                if life <= 0 then
                    state.downs = state.downs + 1
                    log(string.format("enemy down %s (%d down)", w.kind, state.downs))
                    table.remove(state.watched, i)
                end
            end
            w.life = life
        end
        local p = commands.getPosition(hero)
        local x, y = commands.unpackVector(p)
        local cell = math.floor(x / 16)
        if cell ~= lastCell then
            lastCell = cell
            log(string.format("hero enters cell %d at (%.1f, %.1f)", cell, x, y))
        end
        -- A fallen partner leaves the field after two seconds: the camera
        -- frames every player, so she would hold the hero back.
        if partner and not state.partnerGone and machine.getLifeOf(partner) <= 0 then
            partnerDown = partnerDown + td
            if partnerDown >= 60 then
                state.partnerGone = true
                action.terminate(partner)
                log("partner fell")
            end
        end
        if machine.getLifeOf(hero) <= 0 then
            if Z.online then
                state.over = "down"
                log("hero fell")
                banner(scene, "You fell", "You rise again at the start")
            else
                state.over = "game over"
                log("game over")
                banner(scene, "Game over", string.format("She fell after %.0f s on the field", state.time / FPS))
            end
        end
        return false
    end))

    addLogger(scene, state, hero, partner, elder)

    action.playMusic("bgm/field.ogg")
    -- What a harness driving the level reaches for.
    level.current = {scene = scene, fx = fx, hero = hero}
    log("level entered")
    return scene
end

return level
