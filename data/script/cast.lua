-- The demo's characters: the hero, the partner, two kinds of enemies and the
-- elder, built from the generated box figures ("chara/<name>/").
local Z = ...
local action, ai, commands, commands2, machine, widget =
    Z.action, Z.ai, Z.commands, Z.commands2, Z.machine, Z.widget

local cast = {}

-- Animation indices, in the order the figures' armatures hold them
-- ("stand", "run", "attack", "knockback", "down", "special", "talk",
-- "lie").
local IDLE, RUN, ATTACK, HIT, DOWN, SPECIAL, TALK, LIE = 0, 1, 2, 3, 4, 5, 6, 7
cast.IDLE, cast.RUN, cast.ATTACK, cast.HIT, cast.DOWN, cast.SPECIAL, cast.TALK, cast.LIE =
    IDLE, RUN, ATTACK, HIT, DOWN, SPECIAL, TALK, LIE
local ANIMATIONS = 8
-- How long a defeated enemy lies on the field before it goes, in frames.
local GONE_AFTER = 45

-- Buttons of a controller.
local B_ATTACK, B_SPECIAL, B_POTION = 0, 1, 3

local function fraction(n, d) return commands.createFraction(n, d) end

local function listOf(items)
    local list = commands.createCommandList()
    for _, c in ipairs(items) do commands.addToCommandList(list, c) end
    return list
end
cast.listOf = listOf

-- The body, the clock and the skinned figure of a character; the mesh
-- command is returned too.
local function bodyOf(m, name, width, height)
    local skin = commands.createSkinMesh("chara/" .. name .. "/" .. name .. ".arm",
                                         "chara/" .. name .. "/" .. name .. ".qdm")
    return {
        commands.createCharacterController(width, height, m),
        commands.createTimer(IDLE),
        commands.createStandardTimerUpdater(),
        skin,
        commands.addZRotation(skin),
    }, skin
end

-- An animation table: slot i gets the command list of slots[i].
local function tableOf(slots)
    local t = commands.createAnimationCommandTable(ANIMATIONS)
    for i = 0, ANIMATIONS - 1 do
        if slots[i] then commands.setCommandToAnimationTable(t, i, listOf(slots[i])) end
    end
    return t
end

-- A blow: a sphere `radius` across, `range` in front of the character,
-- living `life` frames. Its nodes come from a pool; each is a child of
-- the striker, so the striker's attack strength counts.
local function blowOf(effects, radius, range, life, pause, velocity, ratio)
    local result = commands.createAttackResult(effects.hit, pause, 0, velocity, ratio)
    local factory = commands.createPool(commands.createLuaFactory(function()
        local node = machine.createCollisionMachine()
        machine.setCommandToMachine(node, listOf {
            commands2.createSimplePosition(radius),
            commands.setAttackParameter(result),
            commands2.sphereAttack(),
            commands2.createSimpleLife(life),
        })
        return node
    end))
    local place = range > 0 and commands2.createWarpYorpPosition(math.pi / 2, range)
                  or commands2.createWarpYorpPosition(0, 0)
    return commands2.createAnimatorLauncherWithDynamicPosition(place, factory, true)
end

-- The commands that call f(node, damage, life) whenever the character's
-- life falls by a hit.
local function onDamage(f)
    local last = 0
    return commands.createLuaCallbackCommand(function(node) last = machine.getLifeOf(node) end),
        commands.createCollisionEventProvider(commands.createLuaCallbackCommand(function(node)
            local life = machine.getLifeOf(node)
            if life < last then f(node, last - life, life) end
            last = life
        end))
end

-- The slots every fighter shares: hurt, down (it falls once and lies
-- still), and moving towards its aim.
local function moveSlots(speed, attackAnim)
    local function go(changer)
        return {
            commands.goTowardCursor(speed, 1.5),
            commands.syncFrontToVelocity(0.3),
            changer,
            commands.changeAnimationIfButtonPushed(attackAnim, 0, B_ATTACK),
            commands.changeAnimationIfButtonPushed(SPECIAL, 0, B_SPECIAL),
            commands.changeAnimationIfButtonPushed(TALK, 0, B_POTION),
        }
    end
    return {
        [IDLE] = go(commands.changeAnimationIfVelocity(false, 1.0, RUN, 0)),
        [RUN] = go(commands.changeAnimationIfVelocity(true, 0.5, IDLE, 0)),
        [HIT] = { commands.brake(1), commands.connectAnimation(IDLE, 0) },
        [DOWN] = { commands.brake(2), commands.connectAnimation(LIE, 0) },
        [LIE] = { commands.brake(2) },
    }
end

-- The hero: player machine id 1 driven by the given input node.
-- opts.life, opts.onHit(damage, life), opts.log
function cast.hero(input, effects, opts)
    local status = machine.createCharacterStatus(12, 0, fraction(1, 1), opts.life or 100, 100, 0,
                                                 fraction(1, 1), {critical = 2})
    local m = machine.createPlayerMachine(status, "hero", 1, HIT, DOWN, {})
    local parts = bodyOf(m, "hero", 0.6, 1.8)
    local slots = moveSlots(6, ATTACK)
    slots[ATTACK] = {
        commands.brake(1),
        commands.lookatCursor(),
        commands.createPlaySoundCommand("se/slash.wav", commands.createVector(0, 0, 0)),
        blowOf(effects, 0.9, 1.1, 8, 3, 4, fraction(1, 1)),
        commands.createLuaCallbackCommand(function() opts.log("hero attacks") end),
        commands.connectAnimation(IDLE, 0),
    }
    -- The whirlwind: a wide blow all round, twice as strong, with a shout.
    slots[SPECIAL] = {
        commands.brake(2),
        commands.createPlaySoundCommand("se/slash.wav", commands.createVector(0, 0, 0)),
        blowOf(effects, 2.6, 0, 20, 6, 8, fraction(2, 1)),
        commands.createLuaCallbackCommand(function() opts.log("hero special move") end),
        commands.connectAnimation(IDLE, 0),
    }
    -- 'h' drinks a potion (the "talk" animation lifts the arm).
    slots[TALK] = {
        commands.brake(2),
        commands.createLuaCallbackCommand(function(node) if opts.drink then opts.drink(node) end end),
        commands.connectAnimation(IDLE, 0),
    }
    local extra = {
        commands.attachInput(input),
        -- The aim cursor's trail runs from her.
        commands.sendPlayerPositionToCursor(input),
        commands2.playVoice(),
        commands.pickItem(),
        commands.sendTalk(3),
        tableOf(slots),
    }
    if opts.onHit then
        local enter, watch = onDamage(function(_, damage, life) opts.onHit(damage, life) end)
        extra[#extra + 1] = enter
        extra[#extra + 1] = watch
    end
    for _, c in ipairs(extra) do parts[#parts + 1] = c end
    machine.setCommandToMachine(m, listOf(parts))
    return m
end

-- An enemy kind: name, id, look and strength. `controller` makes the
-- node that drives it (nil: it stands and swings by itself).
cast.ENEMIES = {
    imp = {life = 30, attack = 6, resist = 0, width = 0.6, height = 1.35, speed = 4.5, reach = 0.9, armor = 0},
    golem = {life = 80, attack = 14, resist = 3, width = 1.2, height = 2.34, speed = 2.5, reach = 1.4, armor = 20},
}

-- A machine of the enemy kind with its status, armor, name and id,
-- knocked back by HIT and down by DOWN; its commands are yet to be set.
function cast.enemyMachine(kind, id)
    local k = cast.ENEMIES[kind]
    local status = machine.createCharacterStatus(k.attack, 0, fraction(1, 1), k.life, k.life, k.resist,
                                                 fraction(1, 1), {})
    local m = machine.createNamedCollisionMachine(status, kind, id, HIT, DOWN, {})
    if k.armor > 0 then machine.setArmor(m, k.armor) end
    return m
end

function cast.enemy(kind, id, effects, opts)
    local k = cast.ENEMIES[kind]
    local m = cast.enemyMachine(kind, id)
    local parts = bodyOf(m, kind, k.width, k.height)
    local slots
    local controller = opts.controller and opts.controller()
    if controller then
        slots = moveSlots(k.speed, ATTACK)
        parts[#parts + 1] = commands.attachInput(controller)
    else
        -- Without a controller: stand, and swing at the end of every idle loop.
        slots = {
            [IDLE] = { commands.brake(1), commands.connectAnimation(ATTACK, 0) },
            [HIT] = { commands.brake(1), commands.connectAnimation(IDLE, 0) },
            [DOWN] = { commands.brake(2), commands.connectAnimation(LIE, 0) },
        }
    end
    -- A defeated enemy lies a moment, then leaves the field (its life
    -- marker with it).
    slots[LIE] = { commands.brake(2), commands.terminateAfterTime(GONE_AFTER) }
    slots[ATTACK] = {
        commands.brake(1),
        blowOf(effects, k.reach, k.reach + k.width / 2, 8, 3, 3, fraction(1, 1)),
        commands.connectAnimation(IDLE, 0),
    }
    slots[SPECIAL] = { commands.connectAnimation(IDLE, 0) }
    parts[#parts + 1] = tableOf(slots)
    machine.setCommandToMachine(m, listOf(parts))
    return m
end

-- A friendly figure: the partner (with its controller) or the elder.
function cast.friend(name, id, width, height, controller, effects, extraSlots, extraCommands, speed)
    local status = machine.createCharacterStatus(8, 0, fraction(1, 1), 80, 80, 0, fraction(1, 1), {})
    local m = machine.createNamedCollisionMachine(status, name, id, HIT, DOWN, {})
    local parts = bodyOf(m, name, width, height)
    local slots
    if controller then
        slots = moveSlots(speed or 6.5, ATTACK)
        slots[ATTACK] = {
            commands.brake(1),
            blowOf(effects, 0.8, 1.0, 8, 3, 3, fraction(1, 1)),
            commands.connectAnimation(IDLE, 0),
        }
        slots[SPECIAL] = { commands.connectAnimation(IDLE, 0) }
        parts[#parts + 1] = commands.attachInput(controller)
    else
        slots = { [IDLE] = { commands.brake(1) }, [HIT] = { commands.connectAnimation(IDLE, 0) } }
    end
    for i, s in pairs(extraSlots or {}) do slots[i] = s end
    parts[#parts + 1] = tableOf(slots)
    for _, c in ipairs(extraCommands or {}) do parts[#parts + 1] = c end
    machine.setCommandToMachine(m, listOf(parts))
    return m, slots
end

-- A figure standing still for the scenery: no body, no controller; the
-- camera frames it when its id is 0 or more.
function cast.figure(name, id)
    local m = machine.createIDMachine(id)
    local skin = commands.createSkinMesh("chara/" .. name .. "/" .. name .. ".arm",
                                         "chara/" .. name .. "/" .. name .. ".qdm")
    machine.setCommandToMachine(m, listOf {
        commands2.createSimplePosition(0.3), commands.createTimer(IDLE), commands.createStandardTimerUpdater(),
        skin, commands.addZRotation(skin),
    })
    return m
end

cast.blowOf = blowOf
return cast
